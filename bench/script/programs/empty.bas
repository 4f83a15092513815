REM start-up alone
