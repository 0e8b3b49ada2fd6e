;; Line comment with "quotes"
#| Block #| nested |# comment |#
#;(display "datum comment")
(define (greet name)
  (let ((n (+ #x1F #b1010 1/3 1.5e-3 42)))
    (if (and #t (string? name))
        (string-append "Hello " name "\n")
        (list #\a #\space 'quoted #false))))
