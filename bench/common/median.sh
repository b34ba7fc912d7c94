# The benches' one median, for the shell runs; sourced, not run. The C++ benches have the same
# rule in Measure.h.
# median: of the lines on stdin, ordered by their first number, the middle one; of an even
# count the lower middle, so that the figure is always one that was measured, and a paired
# round's line ("RATIO OURS REFERENCE") comes out whole.
median() { sort -g | awk '{line[NR] = $0} END {if (NR) print line[int((NR + 1) / 2)]}'; }
