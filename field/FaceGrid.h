// Faces of a triangle mesh binned by their extent in x and z, so that a
// vertical probe or a picking ray tests only the faces it can reach instead of
// every face of the field. Each face's box is widened a little beyond its
// corners, so a hit that a ray-triangle test reports from rounding just off
// the triangle is still among the candidates. Candidates come in ascending
// face order: a search that keeps the first of equal results answers as a
// scan of every face would.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3dx9/math.h"

class FaceGridXZ {
  public:
    // faces: faceCount index triples into positions (every index checked by
    // the caller).
    void Build(const D3DXVECTOR3* positions, const uint32_t* faces, uint32_t faceCount);
    void Clear();

    // Calls visit(face) for every face whose box holds (x, z), ascending.
    template <typename Visit> void ForEachAt(float x, float z, Visit&& visit) const {
        const uint32_t* bin = nullptr;
        const uint32_t* binEnd = nullptr;
        if (m_columns > 0 && x == x && z == z) {
            const size_t b = static_cast<size_t>(RowOf(z)) * static_cast<size_t>(m_columns) + ColumnOf(x);
            bin = m_faces.data() + m_start[b];
            binEnd = m_faces.data() + m_start[b + 1];
        }
        const uint32_t* always = m_always.data();
        const uint32_t* alwaysEnd = always + m_always.size();
        while (bin != binEnd || always != alwaysEnd) {
            if (always == alwaysEnd || (bin != binEnd && *bin < *always))
                visit(*bin++);
            else
                visit(*always++);
        }
    }

    // Every face whose box the ray may touch while its y lies between minY
    // and maxY, ascending, into out. A ray that is not finite, or has no
    // direction, gets every face.
    void FacesAlongRay(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float minY, float maxY,
                       std::vector<uint32_t>* out);

    uint32_t FaceCount() const { return m_faceCount; }

  private:
    int ColumnOf(double x) const;
    int RowOf(double z) const;
    void AddBin(int column, int row, std::vector<uint32_t>* out);

    uint32_t m_faceCount = 0;
    double m_minX = 0, m_minZ = 0, m_maxX = 0, m_maxZ = 0;
    double m_sizeX = 1, m_sizeZ = 1; // of one bin
    int m_columns = 0, m_rows = 0;
    std::vector<uint32_t> m_start; // bin b holds m_faces[m_start[b] .. m_start[b + 1])
    std::vector<uint32_t> m_faces;
    std::vector<uint32_t> m_always; // faces whose box is not finite
    std::vector<uint32_t> m_mark;   // per face: the query that took it last
    uint32_t m_query = 0;
};
