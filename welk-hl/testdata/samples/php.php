<!DOCTYPE html>
<title><?= htmlspecialchars($title) ?></title>
<?php
// Line comment
# Hash comment
/* Block comment
   over two lines */
declare(strict_types=1);

namespace App\Models;

use App\Contracts\Shape;

#[Attribute(Attribute::TARGET_CLASS)]
final class Circle implements Shape
{
    public const MAX = 0x1F + 0b1010 + 0o17 + 1_000_000 + 1.5e-3;

    public function __construct(private readonly float $radius = 1.0) {}

    public function describe(array $opts = []): string
    {
        $name = 'single \'quoted\' \n';
        $text = "radius {$this->radius} of $name and $opts[key] \t\x41";
        $html = <<<HTML
            <p>Heredoc with {$this->radius} and $name</p>
            HTML;
        $raw = <<<'RAW'
            Nowdoc with $name kept
            RAW;
        if ($this->radius > 0 && !empty($opts)) {
            return sprintf("%s", $text) . PHP_EOL;
        }
        return match (true) { default => null };
    }
}
?>
<p>After the code</p>
