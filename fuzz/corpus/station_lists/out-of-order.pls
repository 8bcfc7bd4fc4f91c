[playlist]
NumberOfEntries=3
File2=http://a.example/2
Title2=Two
file1=http://a.example/1
title1=  
File-3=https://c.example/x?a=b=c
File 4 = http://d.example/
Version=2
