GET FILE="weekly.sav".
DATASET NAME weekly WINDOW=FRONT.
SELECT IF (region = "north").
COMPUTE total = sales + returns.
VARIABLE LABELS total "Total units".
VALUE LABELS region "north" "North" "south" "South".
FREQUENCIES VARIABLES=region
  /STATISTICS=MEAN.
DESCRIPTIVES VARIABLES=total sales
  /STATISTICS=MEAN STDDEV MIN MAX.
SAVE OUTFILE="weekly_north.sav".
EXECUTE.
