#pragma once
// How the connectivity passes label the water levels of a step.

namespace quelm {

// Where every parameter set's inundation levels nest (H1 <= H2 <= ... <= H5)
// and no storm raster stands in for a level, the inundation frequency and the
// connectivity label all their levels in one sweep over the cells; elsewhere
// each level is labelled on its own, after the one above. Both give the same
// codes. False makes every pass label level by level, as the tests that
// compare the two need; the program never sets it.
void SetConnectLevelsInOneSweep(bool OneSweep);

}  // namespace quelm
