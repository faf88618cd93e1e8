#pragma once
// 4x4 float matrix in the row-vector convention: a point p, as a row with 1 appended, maps to
// p x M. Groups of four: m[0..3], m[4..7], m[8..11] are the images of the x, y and z axes, each
// followed by 0; m[12..15] is the translation followed by 1.
//
// The object matrix of an entity maps its own frame to the world (R from its rotation, then its
// position); the inverse object matrix maps the world to its frame (R-transpose, translation
// -(position x R-transpose)). Collision and the zone grid must use exactly these builders so
// their matrices agree bit for bit.
#include "foundation/Rotation.h"
#include "foundation/ZUMVector.h"

struct ZUMMatrix {
    float m[16];

    static ZUMMatrix Identity();

    // p x M: the turned point plus the translation, each component ((x + y) + z) + t.
    ZUMVector TransformPoint(const ZUMVector& p) const;

    // a x b: maps a point as a first, then b. Both must be affine (last column 0, 0, 0, 1).
    static ZUMMatrix Multiply(const ZUMMatrix& a, const ZUMMatrix& b);
};

// The object matrix for an entity at the position with the rotation (null: identity).
void MakeObjectMatrix(const ZUMVector& position, const Rotation* rotation, ZUMMatrix& object);
// The world-to-object matrix, the exact inverse of the object matrix.
void MakeIObjectMatrix(const ZUMVector& position, const Rotation* rotation, ZUMMatrix& inverse);
// Both at once from one evaluation of the sines and cosines.
void MakeObjectAndIObjectMatrix(const ZUMVector& position, const Rotation* rotation,
                                ZUMMatrix& object, ZUMMatrix& inverse);
// The world-to-object matrix as if the position were position + offset (rotation unchanged).
void MakeIObjectMatrix_WithPosOffset(const ZUMVector& position, const Rotation* rotation,
                                     const ZUMVector& offset, ZUMMatrix& inverse);
