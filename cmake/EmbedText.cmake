# Writes IN as a zero-terminated, exported C char array named SYMBOL into OUT.
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
file(WRITE ${OUT} "__attribute__((visibility(\"default\"))) const char ${SYMBOL}[] = {${body}0x00};\n")
