;; Line comment with "quotes"
(ns demo.core
  (:require [clojure.string :as str]))

(defn greet
  "Docstring over
  two lines"
  [name & {:keys [loud?] :or {loud? false}}]
  (let [n (+ 0xFF 2r1010 1/3 1.5e-3 42N 3.14M)
        c \a, nl \newline, u \u0041
        re #"^[a-z]+\d*$"]
    #_(println "ignored")
    (when (re-matches re name)
      (str/upper-case (str "Hello " name "\t\"!\"" ::local :ns/key)))))

@(future (greet "x"))
^:private (def ^String label 'quoted-symbol)
