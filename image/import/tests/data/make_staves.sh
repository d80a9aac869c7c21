#!/bin/sh
# Makes the PDF fixture staves.pdf from staves.ps.
cd "$(dirname "$0")" && gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=staves.pdf staves.ps
