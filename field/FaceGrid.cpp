/*
 * Sorts a mesh's triangles into a uniform grid over x and z. Build sizes the bins from the mean
 * face extent, then packs the bin lists into one flat array with a start offset per bin;
 * FacesAlongRay clips the ray to the grid and the height band and gathers the bins it crosses. Ray
 * queries stamp shared marks, so one grid must not run two at once. Positions are not kept: a
 * moved mesh needs a new Build.
 */
#include "field/FaceGrid.h"

#include <algorithm>
#include <cmath>

namespace {

struct BoxXZ {
    double minX, maxX, minZ, maxZ;
};

// Rounding of the ray-triangle and point-in-triangle tests stays far below
// this share of the coordinates' size.
double Margin(double magnitude) {
    return magnitude * 1e-5 + 1e-6;
}

constexpr int kMaxAxisBins = 4096;

} // namespace

void FaceGridXZ::Clear() {
    m_faceCount = 0;
    m_columns = m_rows = 0;
    m_start.clear();
    m_faces.clear();
    m_always.clear();
    m_mark.clear();
    m_query = 0;
}

// Clamps to the edge columns. With m_minX = -10 and m_sizeX = 5, x = 3 gives floor(13 / 5) =
// column 2. The negated test also sends NaN to column 0, and the upper limit is checked before the
// cast because a huge double does not fit an int.
int FaceGridXZ::ColumnOf(double x) const {
    const double c = std::floor((x - m_minX) / m_sizeX);
    if (!(c > 0)) return 0;
    return c >= m_columns - 1 ? m_columns - 1 : static_cast<int>(c);
}

int FaceGridXZ::RowOf(double z) const {
    const double r = std::floor((z - m_minZ) / m_sizeZ);
    if (!(r > 0)) return 0;
    return r >= m_rows - 1 ? m_rows - 1 : static_cast<int>(r);
}

void FaceGridXZ::Build(const D3DXVECTOR3* positions, const uint32_t* faces, uint32_t faceCount) {
    Clear();
    m_faceCount = faceCount;
    m_mark.assign(faceCount, 0);
    std::vector<BoxXZ> boxes(faceCount);
    std::vector<bool> finite(faceCount);
    double sumX = 0, sumZ = 0;
    uint32_t finiteCount = 0;
    for (uint32_t i = 0; i < faceCount; ++i) {
        BoxXZ b{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
        bool ok = true;
        for (int k = 0; k < 3; ++k) {
            const D3DXVECTOR3& p = positions[faces[i * 3 + k]];
            ok = ok && std::isfinite(p.x) && std::isfinite(p.z);
            b.minX = std::min(b.minX, double{p.x});
            b.maxX = std::max(b.maxX, double{p.x});
            b.minZ = std::min(b.minZ, double{p.z});
            b.maxZ = std::max(b.maxZ, double{p.z});
        }
        finite[i] = ok;
        if (!ok) {
            m_always.push_back(i);
            continue;
        }
        const double m = Margin(std::max({std::fabs(b.minX), std::fabs(b.maxX), std::fabs(b.minZ),
                                          std::fabs(b.maxZ), b.maxX - b.minX, b.maxZ - b.minZ}));
        b = {b.minX - m, b.maxX + m, b.minZ - m, b.maxZ + m};
        boxes[i] = b;
        // The first finite face sets the bounds, since Clear leaves those of an earlier build.
        if (finiteCount == 0) {
            m_minX = b.minX, m_maxX = b.maxX, m_minZ = b.minZ, m_maxZ = b.maxZ;
        } else {
            m_minX = std::min(m_minX, b.minX), m_maxX = std::max(m_maxX, b.maxX);
            m_minZ = std::min(m_minZ, b.minZ), m_maxZ = std::max(m_maxZ, b.maxZ);
        }
        sumX += b.maxX - b.minX;
        sumZ += b.maxZ - b.minZ;
        ++finiteCount;
    }
    // Without a finite face m_columns stays 0 and m_always already lists every face, which both
    // queries handle.
    if (finiteCount == 0) return;

    // Bins about twice a face's mean size hold a few faces each, and a face
    // seldom spans more than two bins a side.
    const double spanX = m_maxX - m_minX, spanZ = m_maxZ - m_minZ;
    auto binsFor = [](double span, double meanSize) {
        const double n = std::ceil(span / std::max(2 * meanSize, span / kMaxAxisBins));
        return n >= 1 ? static_cast<int>(std::min<double>(n, kMaxAxisBins)) : 1;
    };
    int columns = binsFor(spanX, sumX / finiteCount), rows = binsFor(spanZ, sumZ / finiteCount);
    // 100 faces allow 416 bins. A 100 by 50 grid is scaled by sqrt(416 / 5000) = 0.288 on both
    // sides, to 28 by 14.
    const double binLimit = 4.0 * finiteCount + 16;
    if (static_cast<double>(columns) * rows > binLimit) {
        const double scale = std::sqrt(binLimit / (static_cast<double>(columns) * rows));
        columns = std::max(1, static_cast<int>(columns * scale));
        rows = std::max(1, static_cast<int>(rows * scale));
    }
    // Faces far larger than the rest would be listed in many bins: coarser
    // bins until the lists stay a small multiple of the faces.
    for (;;) {
        // The members are set on each pass because ColumnOf and RowOf read them. At 1 by 1 each
        // finite face has one entry, so the halving ends.
        m_columns = columns, m_rows = rows;
        m_sizeX = spanX > 0 ? spanX / columns : 1;
        m_sizeZ = spanZ > 0 ? spanZ / rows : 1;
        uint64_t entries = 0;
        for (uint32_t i = 0; i < faceCount; ++i)
            if (finite[i])
                entries += static_cast<uint64_t>(ColumnOf(boxes[i].maxX) - ColumnOf(boxes[i].minX) + 1) *
                           static_cast<uint64_t>(RowOf(boxes[i].maxZ) - RowOf(boxes[i].minZ) + 1);
        if (entries <= 32ull * finiteCount + 64 || (columns == 1 && rows == 1)) break;
        columns = std::max(1, columns / 2);
        rows = std::max(1, rows / 2);
    }

    const size_t bins = static_cast<size_t>(m_columns) * static_cast<size_t>(m_rows);
    // Each count goes one slot past its bin, so the running sum turns counts into starts: counts
    // 2, 0, 3 become 0, 2, 2, 5, and bin 2 holds entries 2 to 4.
    m_start.assign(bins + 1, 0);
    for (uint32_t i = 0; i < faceCount; ++i) {
        if (!finite[i]) continue;
        for (int r = RowOf(boxes[i].minZ); r <= RowOf(boxes[i].maxZ); ++r)
            for (int c = ColumnOf(boxes[i].minX); c <= ColumnOf(boxes[i].maxX); ++c)
                ++m_start[static_cast<size_t>(r) * m_columns + c + 1];
    }
    for (size_t b = 0; b < bins; ++b)
        m_start[b + 1] += m_start[b];
    m_faces.resize(m_start[bins]);
    // Write positions per bin, copied so that m_start stays intact. The loops must visit the same
    // bins as the counting pass; going up in face number leaves each list ascending, which
    // ForEachAt's merge relies on.
    std::vector<uint32_t> fill(m_start.begin(), m_start.end() - 1);
    for (uint32_t i = 0; i < faceCount; ++i) {
        if (!finite[i]) continue;
        for (int r = RowOf(boxes[i].minZ); r <= RowOf(boxes[i].maxZ); ++r)
            for (int c = ColumnOf(boxes[i].minX); c <= ColumnOf(boxes[i].maxX); ++c)
                m_faces[fill[static_cast<size_t>(r) * m_columns + c]++] = i;
    }
}

// A face listed in several bins is appended only at its first meeting in the current query, while
// its mark still differs from m_query.
void FaceGridXZ::AddBin(int column, int row, std::vector<uint32_t>* out) {
    const size_t b = static_cast<size_t>(row) * static_cast<size_t>(m_columns) + column;
    for (uint32_t k = m_start[b]; k < m_start[b + 1]; ++k) {
        const uint32_t face = m_faces[k];
        if (m_mark[face] != m_query) {
            m_mark[face] = m_query;
            out->push_back(face);
        }
    }
}

void FaceGridXZ::FacesAlongRay(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float minY,
                               float maxY, std::vector<uint32_t>* out) {
    out->clear();
    const double o[3] = {origin.x, origin.y, origin.z}, d[3] = {direction.x, direction.y, direction.z};
    bool usable = m_columns > 0;
    for (int a = 0; a < 3; ++a)
        usable = usable && std::isfinite(o[a]) && std::isfinite(d[a]);
    if (!usable || (d[0] == 0 && d[1] == 0 && d[2] == 0) || !std::isfinite(minY) || !std::isfinite(maxY)) {
        // Nothing to narrow by: the caller tests every face.
        if (m_columns == 0 && m_always.size() == m_faceCount) {
            *out = m_always;
            return;
        }
        out->resize(m_faceCount);
        for (uint32_t i = 0; i < m_faceCount; ++i)
            (*out)[i] = i;
        return;
    }
    // Marks start at 0, so 0 is never a live query number. After the counter wraps, old marks
    // could match new numbers, so they are wiped first.
    if (++m_query == 0) {
        std::fill(m_mark.begin(), m_mark.end(), 0);
        m_query = 1;
    }

    // The part of the ray inside the grid's box and the height band.
    const double yMargin = Margin(std::max(std::fabs(double{minY}), std::fabs(double{maxY})));
    const double lo[3] = {m_minX, minY - yMargin, m_minZ}, hi[3] = {m_maxX, maxY + yMargin, m_maxZ};
    // Starting at 0 drops what lies behind the origin. Each axis then cuts the interval: o = -5, d
    // = 2 and a slab from 0 to 10 leave 2.5 to 7.5.
    double t0 = 0, t1 = HUGE_VAL;
    for (int a = 0; a < 3 && t0 <= t1; ++a) {
        if (d[a] == 0) {
            if (o[a] < lo[a] || o[a] > hi[a]) t0 = 1, t1 = 0;
            continue;
        }
        double ta = (lo[a] - o[a]) / d[a], tb = (hi[a] - o[a]) / d[a];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    if (t0 <= t1) {
        // Row by row, the columns the segment covers within the row's band,
        // each band widened by a small share of a bin against rounding.
        const double x0 = o[0] + d[0] * t0, z0 = o[2] + d[2] * t0;
        const double x1 = o[0] + d[0] * t1, z1 = o[2] + d[2] * t1;
        const double marginX = m_sizeX * 1e-3, marginZ = m_sizeZ * 1e-3;
        const int firstRow = RowOf(std::min(z0, z1) - marginZ), lastRow = RowOf(std::max(z0, z1) + marginZ);
        for (int r = firstRow; r <= lastRow; ++r) {
            double xa = std::min(x0, x1), xb = std::max(x0, x1);
            if (z1 != z0) {
                const double bandLo = m_minZ + r * m_sizeZ - marginZ,
                             bandHi = m_minZ + (r + 1) * m_sizeZ + marginZ;
                // Fractions of the segment at the band's two edges: z from 0 to 10 and a band from
                // 2 to 4 give 0.2 to 0.4. The clamp to 0..1 keeps x between the segment's ends.
                double sa = (bandLo - z0) / (z1 - z0), sb = (bandHi - z0) / (z1 - z0);
                if (sa > sb) std::swap(sa, sb);
                sa = std::max(sa, 0.0);
                sb = std::min(sb, 1.0);
                if (sa > sb) continue;
                const double xs = x0 + (x1 - x0) * sa, xe = x0 + (x1 - x0) * sb;
                xa = std::min(xs, xe);
                xb = std::max(xs, xe);
            }
            for (int c = ColumnOf(xa - marginX), last = ColumnOf(xb + marginX); c <= last; ++c)
                AddBin(c, r, out);
        }
    }
    // These faces are in no bin, so none is listed twice; the sort restores the order that
    // gathering by bins breaks.
    for (uint32_t face : m_always)
        out->push_back(face);
    std::sort(out->begin(), out->end());
}
