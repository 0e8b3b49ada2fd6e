# Line comment
<# Block comment
   over lines #>
[CmdletBinding()]
param(
    [Parameter(Mandatory = $true)][string]$Path,
    [int]$Retries = 3
)

function Get-Report {
    param([string[]]$Names)
    foreach ($name in $Names) {
        if ($name -like "test*" -and $name.Length -gt 4) {
            Write-Host "Name: $name, upper: $($name.ToUpper()) `t tab" -ForegroundColor Green
        } elseif ($name -eq 'it''s') {
            continue
        }
    }
    $size = 10KB + 0x1F + 1.5e3 + 5d
    $env:PATH = "$env:PATH;C:\tools"
    $table = @{ Key = 'value'; Count = ${Retries} }
    $list = @(1, 2, 3) | Where-Object { $_ % 2 -eq 1 }
    [System.IO.File]::ReadAllText($Path)
    $here = @"
Hello $name
  and $($list.Count) items
"@
    $raw = @'
No $expansion here
'@
    try { throw "fail" } catch { $null = $_ } finally { return $true }
}
