$ErrorActionPreference = 'Stop'
$stdout = [Console]::OpenStandardOutput()
function Say([string]$text) {
    $bytes = [Text.Encoding]::UTF8.GetBytes('quorv:' + $text + "`n")
    $stdout.Write($bytes, 0, $bytes.Length)
    $stdout.Flush()
}
function Digest([string]$path) {
    try { return (Get-FileHash -Algorithm SHA256 -LiteralPath $path).Hash.ToLowerInvariant() } catch { return '' }
}
$arch = $env:PROCESSOR_ARCHITECTURE
if ($arch -eq 'AMD64') { $arch = 'x86_64' } elseif ($arch -eq 'ARM64') { $arch = 'aarch64' }
$sys = "Windows-$arch"
Say "host $sys"
$programs = @{ @PROGRAMS@ }
if (-not $programs.ContainsKey($sys)) { Say "unsupported $sys"; exit 0 }
$digest = $programs[$sys][0]
$size = [int64]$programs[$sys][1]
$d = @DIR@
$bin = Join-Path (Join-Path $d $digest) 'quorv-server.exe'
if (-not (Test-Path -LiteralPath $bin) -or (Get-Item -LiteralPath $bin).Length -ne $size -or (Digest $bin) -ne $digest) {
    Say "need $sys"
    $tmp = "$bin.$PID"
    $file = $null
    try {
        New-Item -ItemType Directory -Force -Path (Split-Path -Parent $bin) | Out-Null
        try { $in = [Console]::OpenStandardInput(65536) } catch { $in = [Console]::OpenStandardInput() }
        $file = [IO.File]::Create($tmp)
        $buffer = New-Object byte[] 65536
        $left = $size
        while ($left -gt 0) {
            $n = $in.Read($buffer, 0, [int][Math]::Min($left, 65536))
            if ($n -le 0) { break }
            $file.Write($buffer, 0, $n)
            $left -= $n
        }
        $file.Close()
        $file = $null
        if ($left -ne 0) { throw 'short upload' }
        $check = Digest $tmp
        if ($check -ne '' -and $check -ne $digest) { throw 'digest mismatch' }
        Move-Item -Force -LiteralPath $tmp -Destination $bin
    } catch {
        if ($file) { $file.Dispose() }
        if (Test-Path -LiteralPath $tmp) { Remove-Item -Force -LiteralPath $tmp }
        Say 'failed'
        exit 1
    }
}
try {
    $running = @{}
    Get-Process | ForEach-Object { $running[[string]$_.Id] = $true }
    Get-ChildItem -LiteralPath $d -Directory | Where-Object { $_.Name -cmatch '^[0-9a-f]+$' } | ForEach-Object {
        $folder = $_.FullName
        Get-ChildItem -LiteralPath $folder -File | Where-Object {
            $_.Name -match '^quorv-server\.exe\.([0-9]+)$' -and -not $running.ContainsKey($Matches[1])
        } | ForEach-Object { try { Remove-Item -Force -LiteralPath $_.FullName } catch {} }
        if ($_.Name -cne $digest) {
            $items = @(Get-ChildItem -LiteralPath $folder -Force)
            if ($items.Count -eq 1 -and $items[0].Name -eq 'quorv-server.exe') {
                try { Remove-Item -Force -LiteralPath $items[0].FullName } catch {}
            }
            try { [IO.Directory]::Delete($folder) } catch {}
        }
    }
} catch {}
Say 'ready'
$server = New-Object System.Diagnostics.Process
$server.StartInfo.FileName = $bin
$server.StartInfo.UseShellExecute = $false
[void]$server.Start()
$server.WaitForExit()
exit $server.ExitCode
