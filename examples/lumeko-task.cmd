REM A new tagline every night at five past midnight, for the BBS whose
REM CONFIG.TAG and lumeko.def live in C:\BBS. Run this file once from a
REM command prompt as the account that owns the BBS directory; it makes
REM the task with the Task Scheduler. The console report of the last run
REM is kept in C:\BBS\lumeko.log, and the task's "Last Run Result" is the
REM exit status (0 when the three display files were written).
schtasks /create /sc daily /st 00:05 /tn "lumeko tagline" /tr "cmd /c cd /d C:\BBS && C:\BBS\lumeko.exe >lumeko.log 2>&1"
