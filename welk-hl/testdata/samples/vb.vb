' Apostrophe comment with "quotes"
REM Remark comment
#Region "Setup"
Imports System

<Serializable>
Public Class Greeter
    Private Const Max As Integer = &HFF + &O17 + &B1010 + 1_000 + 1.5E-3
    Private count As Long = 42L

    Public Function Greet(ByVal name As String) As String
        Dim s = "Hello ""quoted"" " & name
        Dim i = $"Count {count + 1}"
        Dim d = #1/15/2024 10:30 AM#
        If name IsNot Nothing AndAlso count > 0 Then
            Return s.ToUpper()
        End If
        Return String.Empty
    End Function
End Class
#End Region
