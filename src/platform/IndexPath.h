/*
 * A table position given as a section and a row. It can serve as a hash key, be ordered, and
 * travel in a QVariant. A default-constructed path is invalid.
 */
#pragma once

#include <QHashFunctions>
#include <QMetaType>

// A row of a table: its section and its row within the section.
struct IndexPath
{
    int section = -1;
    int row = -1;

    // The arguments come row first, the reverse of the field order.
    static IndexPath forRow(int row, int section) { return IndexPath{section, row}; }
    bool isValid() const { return section >= 0 && row >= 0; }
    friend bool operator==(const IndexPath &a, const IndexPath &b) { return a.section == b.section && a.row == b.row; }
    friend bool operator!=(const IndexPath &a, const IndexPath &b) { return !(a == b); }
    friend bool operator<(const IndexPath &a, const IndexPath &b)
    {
        // Paths sort by section, then by row, so (0,5) sorts before (1,0).
        return a.section != b.section ? a.section < b.section : a.row < b.row;
    }
    friend size_t qHash(const IndexPath &p, size_t seed = 0) { return qHashMulti(seed, p.section, p.row); }
};
Q_DECLARE_METATYPE(IndexPath)
