! A free-form comment
program demo
  use iso_fortran_env, only: dp => real64
  implicit none
  integer, parameter :: n = 10
  real(dp) :: x = 1.5d0, y = 2.5e-3_dp, z(n)
  character(len=*), parameter :: msg = "it's ""quoted"""
  character(len=20) :: other = 'single ''quoted'''
  logical :: ok = .true.
  integer :: i

  do i = 1, n
     z(i) = real(i, dp) ** 2
  end do
  if (x > y .and. .not. ok .or. i .eq. 3) then
     print *, msg, sum(z)   ! trailing comment
  else if (x /= y) then
     call report(x)
  end if
contains
  subroutine report(v)
    real(dp), intent(in) :: v
    write (*, '(F8.3)') v
  end subroutine report
end program demo
