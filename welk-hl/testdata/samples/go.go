// Package demo shows every literal form.
package demo

/* Block comments
   span lines. */
import (
	"fmt"
	"strings"
)

type Point struct {
	X, Y float64 `json:"x"`
}

const (
	Hex    = 0xFF_FF
	Bin    = 0b1010
	Oct    = 0o755
	Legacy = 0644
	Big    = 1_000_000
	Float  = 6.02e23 + .5 + 1.
	HexF   = 0x1p-2
	Imag   = 3i + 2.5i
)

func (p *Point) Describe(names ...string) (string, error) {
	if p == nil {
		return "", fmt.Errorf("nil point: %w", ErrMissing)
	}
	r := '\n' + 'x' + '\u00e9' + '\x41'
	raw := `raw string with \n no escapes
over two lines`
	for i, name := range names {
		defer func() { _ = recover() }()
		go work(i, len(name), make(chan int, 1))
	}
	var ok bool = true && !false
	return strings.Join([]string{"a\tb", raw, string(r)}, ","), nil
}
