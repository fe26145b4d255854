/*
 * Implements the Gaussian value object, a container that owns polymorphic copies of Gaussians, and
 * the binary writers and readers for the "KxGaussian" and "KxGaussianCont" records. A writer
 * builds the whole payload in a scratch stream and only then emits it as a tagged record. For a
 * Gaussian the payload is six descriptor-prefixed 4-byte fields followed by the object's nested
 * generic data. For a container it is a count, one nested Gaussian record per item, then the
 * container's own generic data. The readers walk the payloads in the same order and commit values
 * only after the reads succeed.
 */
#include "grid/gaussian.h"

#include "system/iterator_kinds.h"

namespace KxSystem {

KxGaussian::~KxGaussian() = default;

void KxGaussian::SetCenter(const float* xyz) {
  // A null pointer leaves the centre untouched; otherwise the caller must supply three floats.
  if (!xyz) return;
  x_ = xyz[0];
  y_ = xyz[1];
  z_ = xyz[2];
}

// No null check here, so `xyz` must point to room for three floats.
void KxGaussian::GetCenter(float* xyz) const {
  xyz[0] = x_;
  xyz[1] = y_;
  xyz[2] = z_;
}

KxGaussianContainer::KxGaussianContainer(const KxGaussianContainer& other) : KxGaussianContainerBase(other) {
  // Each Gaussian is deep-copied through its virtual CreateCopy, so the two containers never share
  // an object and each destructor deletes only its own.
  for (const KxGaussianBase* g : other.items_) items_.push_back(g->CreateCopy());
}

KxGaussianContainer::~KxGaussianContainer() {
  for (KxGaussianBase* g : items_) delete g;
}

// Stores a heap copy, so the caller keeps ownership of its argument and may pass a temporary.
void KxGaussianContainer::AddGaussian(const KxGaussianBase& gaussian) { items_.push_back(gaussian.CreateCopy()); }

KxIterBase<KxGaussianBase>* KxGaussianContainer::GetGaussians() const {
  // The iterator is built over this container's `items_`, and the caller deletes it.
  return new KxVectorPtrIter<KxGaussianBase>(items_);
}

namespace {

constexpr unsigned char kFloatSwap = 0x80;
constexpr unsigned char kIntSwap = 0x40;

// Always writes descriptor 1, with neither swap bit set, followed by the value's four bytes in
// host order.
bool PutField(kxostream& s, const void* value) {
  const unsigned char descriptor = 1;
  return KxBWriteBytes(s, &descriptor, 1) && KxBWriteBytes(s, value, 4);
}

// One descriptor and its 4-byte field: 4 when short, 2 for a bad descriptor.
KxBReturn GetField(kxistream& s, void* value, unsigned char swapBit) {
  // `get()` returns a negative value at the end of the stream, which is reported as a size error
  // rather than a bad descriptor.
  const int descriptor = s.get();
  if (descriptor < 0) return KxBIncorrectSize;
  if ((descriptor & 0x1F) != 1) return KxBCheckFailed;
  if (s.read(value, 4) != 4) return KxBIncorrectSize;
  // `swapBit` depends on the field's kind, so a float field written with 0x41 is not reversed.
  if (descriptor & swapBit) KxBReverseElements(value, 4, 1);
  return KxBSuccess;
}

}  // namespace

bool KxGaussianWriteFxn::Write(kxostream& out, const KxGaussianBase& g, KxBinaryIOHandlerBase& handler) {
  KxBScratchOut payload;
  kxostream& s = payload.Stream();
  const float a = g.GetA(), b = g.GetB(), x = g.GetX(), y = g.GetY(), z = g.GetZ();
  const int32_t n = g.GetN();
  // The order a, b, n, x, y, z must match the reader's field list exactly; `n` goes through the
  // same 4-byte path as the floats.
  if (!PutField(s, &a) || !PutField(s, &b) || !PutField(s, &n) || !PutField(s, &x) || !PutField(s, &y) ||
      !PutField(s, &z))
    return false;
  const KxBase& base = g;
  if (!KxBWriteObject<KxBase>(s, base, handler)) return false;
  // The payload is finished before the record is written, so the record can carry its full length.
  return KxBWriteRecord(out, GetTagName(), payload.Bytes());
}

KxBReturn KxGaussianReadFxn::Read(kxistream& in, KxGaussianBase& g, uint64_t length,
                                  KxBinaryIOHandlerBase& handler) {
  KxBPayload payload(in, length);
  if (!payload.Complete()) return KxBIncorrectSize;
  kxistream& s = payload.Stream();
  float a, b, x, y, z;
  int32_t n;
  // Each field is paired with the swap bit for its kind, which is 0x40 only for the integer `n`.
  for (auto [field, swap] : {std::pair<void*, unsigned char>{&a, kFloatSwap}, {&b, kFloatSwap}, {&n, kIntSwap},
                             {&x, kFloatSwap}, {&y, kFloatSwap}, {&z, kFloatSwap}})
    if (const KxBReturn r = GetField(s, field, swap)) return r;
  // A payload that ends right after the six fields is accepted, and no generic data is read.
  if (!s.Exhausted()) {
    KxBase& base = g;
    if (const KxBReturn r = KxBReadObject<KxBase>(s, base, handler)) return r;
  }
  // The setters run only after every read has succeeded, so any failure leaves the six values of
  // `g` as they were.
  g.SetA(a);
  g.SetB(b);
  g.SetN(n);
  g.SetX(x);
  g.SetY(y);
  g.SetZ(z);
  return KxBSuccess;
}

bool KxGaussianContainerWriteFxn::Write(kxostream& out, const KxGaussianContainerBase& c,
                                        KxBinaryIOHandlerBase& handler) {
  KxBScratchOut payload;
  kxostream& s = payload.Stream();
  const uint32_t count = c.NumGaussians();
  if (!PutField(s, &count)) return false;
  // The unique_ptr deletes the heap iterator that GetGaussians returns, even on an early `return
  // false`.
  std::unique_ptr<KxIterBase<KxGaussianBase>> it(c.GetGaussians());
  for (; it->IsValid(); it->Next())
    if (!KxBWriteObject<KxGaussianBase>(s, it->Current(), handler)) return false;
  const KxBase& base = c;
  if (!KxBWriteObject<KxBase>(s, base, handler)) return false;
  return KxBWriteRecord(out, GetTagName(), payload.Bytes());
}

KxBReturn KxGaussianContainerReadFxn::Read(kxistream& in, KxGaussianContainerBase& c, uint64_t length,
                                           KxBinaryIOHandlerBase& handler) {
  KxBPayload payload(in, length);
  if (!payload.Complete()) return KxBIncorrectSize;
  kxistream& s = payload.Stream();
  uint32_t count = 0;
  // Every failure of the count field, whether short data or a bad descriptor, is reported as
  // KxBCheckFailed.
  if (GetField(s, &count, kIntSwap) != KxBSuccess) return KxBCheckFailed;
  // The count comes from the data: each Gaussian is read before it is added,
  // so a count larger than the payload ends at the first missing record.
  for (uint32_t i = 0; i < count; ++i) {
    // Each item is read into a fresh KxGaussian, whatever concrete type the container holds, and
    // AddGaussian then stores a copy of it.
    KxGaussian g;
    KxGaussianBase& base = g;
    if (const KxBReturn r = KxBReadObject<KxGaussianBase>(s, base, handler)) return r;
    c.AddGaussian(g);
  }
  // Generic data is optional, just as in the Gaussian reader.
  if (s.Exhausted()) return KxBSuccess;
  KxBase& base = c;
  return KxBReadObject<KxBase>(s, base, handler);
}

}  // namespace KxSystem
