150%off %PATH%
%%A%
lone text
!=C:=C:\
/comment=1
X=%x%%X%
