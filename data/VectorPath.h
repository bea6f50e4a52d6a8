#ifndef SHOALMARK_DATA_VECTORPATH_H
#define SHOALMARK_DATA_VECTORPATH_H

// The instruction sets the winner scan and the training update are built
// for. Every path gives the bits of the plain scan: the same operations in
// the same order per node, no product fused into a sum (the AVX2 path runs
// some additions as a multiply-add by exactly one, which rounds as the
// addition does); they differ in how many nodes and tuples one instruction
// handles.
enum class VectorPath
{
  Plain, // one node, one tuple and one component after another
  Sse2,  // every x86-64 processor
  Avx2,  // 256-bit vectors (AVX2 and FMA)
  Avx512 // 512-bit vectors (AVX-512F)
};

namespace vector_path {
// Whether this processor (and its operating system) runs the path.
bool Supported(VectorPath path);
// The widest supported path, unless SHOALMARK_VECTOR_PATH names another
// supported one ("plain", "sse2", "avx2", "avx512"), chosen once.
VectorPath Best();
const char* Name(VectorPath path);
} // namespace vector_path

#endif
