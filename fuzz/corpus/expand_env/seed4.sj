1!P=%D3AùTH=%A=%A%á%P%[E%
%P%:%=X
A%
B=%A%
P,%ME%
%P%:%=A=%B%%H%;X
A=%B%%B