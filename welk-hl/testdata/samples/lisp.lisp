;;; Line comment with "quotes"
#| Block #| nested |# comment |#
(defpackage :demo (:use :cl))
(in-package :demo)

(defun greet (name &key (loud nil))
  "Docstring with \"quotes\"."
  (let ((n (+ #x1F #b1010 #o17 #36rZ 1/3 1.5e-3 42)))
    (when (and loud (stringp name))
      (format t "~a ~d~%" (string-upcase name) n))
    (list #\a #\Space 'quoted :keyword)))

(defmacro with-options ((&optional (depth 1) &rest more &key verbose &allow-other-keys)
                        &body body &aux (count 0))
  `(let ((*depth* ,depth)) ,@body))
