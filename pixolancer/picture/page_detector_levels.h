// Levels and distances that every step of the page detector measures a
// border by.
#pragma once

namespace pixolancer {

inline constexpr double pi = 3.14159265358979323846;

// Step (of 255 on the logarithmic scale, where white paper beside a desk 15 %
// darker makes about 25) between the two sides of a page border, measured
// `stepReach` pixels either side of it on the blurred working copy.
inline constexpr int stepLevel = 8;
inline constexpr int stepReach = 4;
// Canny's lower threshold for edges that may make such a step.
inline constexpr double stepEdgeLevel = 10;
// A sheet tinted a little, pink or cream, on a pale laminate steps up by
// little more than the sensor's noise; such faint steps are looked for only
// on a plain pale desk where no clear border shows, or only a small outline
// that may lie within the sheet (its print, its fold), and trusted only
// around a large page: along a small one the print's own edges make steps as
// faint.
inline constexpr int faintStepLevel = 7;
inline constexpr double faintEdgeLevel = 8;
inline constexpr double minFaintAreaShare = 0.1;
// A candidate side needs as many Hough votes as the searched picture's
// shorter side divided by this, and 12 at least: edge points along that much
// of it.
inline constexpr int sideVoteDivisor = 24;
// Shortest side of a page, as a share of the picture's shorter side, and the
// share of each side that must be border. A receipt's print runs close to its
// long sides, which then show their step only between its lines.
inline constexpr double minSideShare = 0.05;
inline constexpr double minSideSupport = 0.2;
// How far a Hough line may lie beside the true border and still see it.
inline constexpr int lineSlack = 1;
inline constexpr int maxLinesPerFamily = 18;
// How light a picture of a pale desk is on average, on the logarithmic scale.
inline constexpr double minPaleLevel = 128;
// A side moved out to the document's own edge may turn by this much (in
// degrees) on the way: a band's edge runs parallel to it.
inline constexpr double maxWideningTurn = 3;
// Lines closer than this (and within 4 degrees) are one; a shadow's edge a
// few pixels inside the page is not the page's.
inline constexpr float nearCopy = 4;

} // namespace pixolancer
