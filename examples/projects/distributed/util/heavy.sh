# Writes a C source that keeps the optimiser busy for a few seconds: many functions, each a
# long chain of arithmetic. $1 makes the names of each part unique.
n=$1
i=0
while [ $i -lt 150 ]; do
  printf 'unsigned p%s_f%d(unsigned x) {\n' "$n" "$i"
  j=0
  while [ $j -lt 40 ]; do
    printf '  x = (x * 2654435761u) ^ (x >> %d); if (x %% %d == 3) x += %d;\n' $((j % 13 + 1)) $((j + 7)) $j
    j=$((j + 1))
  done
  printf '  return x;\n}\n'
  i=$((i + 1))
done
