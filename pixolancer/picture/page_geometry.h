// Candidate sides of a page and the quads they enclose, in working-copy
// coordinates.
#pragma once

#include "page_detector.h"
#include "page_detector_levels.h"

#include <cmath>
#include <optional>
#include <utility>

namespace pixolancer {

// A candidate side of the page.
struct PageLine {
    cv::Point2f origin;  // point of the line nearest the picture's origin
    cv::Point2f along;   // unit direction
    cv::Point2f normal;  // unit normal
    int first = 0;       // first position sampled along the line
    int count = 0;       // positions sampled inside the picture
    int offset = 0;      // where its running counts start in plusSums_ and minusSums_
    bool border = false; // an edge of the picture, where a page running off it is cut
    // Kept beyond its family's strongest, where the other family has few
    // lines: a side of a small document only.
    bool crowded = false;
};

inline float cross(cv::Point2f a, cv::Point2f b) {
    return a.x * b.y - a.y * b.x;
}

// Whether `line` is one with `of`: within 4 degrees of it and `nearCopy`
// beside it.
inline bool copies(const PageLine& line, const PageLine& of) {
    return std::abs(cross(of.normal, line.normal)) < std::sin(float(4 * pi / 180)) &&
           std::abs((line.origin - of.origin).dot(of.normal)) < nearCopy;
}

// Whether `line` is one with `of` where `of` passes nearest `at`: within 4
// degrees of it and `nearCopy` beside it there. Two lines a fraction of a
// degree apart through one edge far from the picture's origin lie apart
// there only by the turn, and are copies about the edge.
inline bool copiesAround(const PageLine& line, const PageLine& of, cv::Point2f at) {
    const cv::Point2f near = at - (at - of.origin).dot(of.normal) * of.normal;
    return std::abs(cross(of.normal, line.normal)) < std::sin(float(4 * pi / 180)) &&
           std::abs((near - line.origin).dot(line.normal)) < nearCopy;
}

// The mean of the quad's corners, inside it.
inline cv::Point2f centreOf(const PageQuad& quad) {
    return (quad[0] + quad[1] + quad[2] + quad[3]) * 0.25f;
}

// The unit normal of the side from a to b (of `length`) pointing towards
// `inner`.
inline cv::Point2f inwardNormal(cv::Point2f a, cv::Point2f b, float length, cv::Point2f inner) {
    const cv::Point2f normal(-(b - a).y / length, (b - a).x / length);
    return normal.dot(inner - a) < 0 ? -normal : normal;
}

inline std::optional<cv::Point2f> meet(const PageLine& a, const PageLine& b) {
    // origin + t * along of `a` on b: (p - b.origin) . b.normal = 0
    const float d = a.along.dot(b.normal);
    if (std::abs(d) < 1e-3f)
        return std::nullopt;
    const float t = (b.origin - a.origin).dot(b.normal) / d;
    return a.origin + t * a.along;
}

// The quad four sides enclose, each corner where a side meets the one before.
std::optional<PageQuad> enclosed(const PageLine (&sides)[4]);

// Positions along `line` (first and last) where it crosses a picture of
// `size`, worked out with two pixels to spare either way.
std::pair<int, int> sampledSpan(const PageLine& line, cv::Size size);

inline PageLine lineThrough(cv::Point2f point, cv::Point2f direction) {
    PageLine line;
    line.along = direction * (1.0f / std::hypot(direction.x, direction.y));
    line.normal = {-line.along.y, line.along.x};
    line.origin = point - point.dot(line.along) * line.along;
    return line;
}

inline PageLine lineFromHough(float rho, float theta) {
    const float c = std::cos(theta), s = std::sin(theta);
    PageLine line;
    line.normal = {c, s};
    line.along = {-s, c};
    line.origin = rho * line.normal;
    return line;
}

inline bool roughlyHorizontal(const PageLine& line) {
    return std::abs(line.along.x) >= std::abs(line.along.y);
}

double polygonArea(const PageQuad& q);

// Area the two quads share; it holds when a side of one lies on the other's,
// as where both are cut at the picture's edge.
double sharedArea(const PageQuad& a, const PageQuad& b);

double quadOverlap(const PageQuad& a, const PageQuad& b);

} // namespace pixolancer
