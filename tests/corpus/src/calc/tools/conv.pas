program conv;

var
  metres: integer;
begin
  metres := 10;
  writeln(metres * factor);
  writeln('done')
end.
