1!PATH=/usr/bin
!P=%P%;/x
PATH=%PATH%;X
A=%B%%B%
B=%A%
%P%:%MRVHOME%
