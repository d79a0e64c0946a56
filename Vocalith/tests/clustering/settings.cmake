# The centroid linkage works on raw caller memory and VBx splits its passes over threads.
set(AREA_SANITIZE address thread)
