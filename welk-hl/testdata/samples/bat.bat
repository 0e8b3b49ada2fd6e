@echo off
REM A comment line
:: Another comment
rem lower-case comment
setlocal EnableDelayedExpansion
set "NAME=World"
set /a COUNT=10 + 0x1F
if "%NAME%"=="" goto :usage
if not exist "%~dp0build" mkdir "%~dp0build"
for %%f in (*.txt) do (
    echo Processing %%f
    set LAST=!COUNT!
)
if %ERRORLEVEL% neq 0 exit /b %ERRORLEVEL%
call :greet %1 > nul 2>&1
goto :eof

:greet
echo Hello, %NAME:World=there%! & echo done
exit /b 0
