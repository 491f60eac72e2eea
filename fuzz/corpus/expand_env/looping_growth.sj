1!P=%D3ATH=%A=%A%‡%P%
[E%
%P%:=Xö½%
B=%A%!P,%ME%
%P%:MRVTOOL2=%;X
A=%B%%B