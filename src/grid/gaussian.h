#pragma once
// A Gaussian function's parameters - a centre (x, y, z), two float parameters
// a and b and one integer n - carried as a value object, with the container
// interface and the two binary records that hold them ("KxGaussian" and
// "KxGaussianCont"). Nothing in the toolkit computes with the values; they
// are stored, copied and carried unchanged.
//
// In both records every number is preceded by a descriptor byte: the writer
// puts 1; a reader requires its low five bits to be 1 and reverses a float
// field when bit 0x80 is set, an integer field when bit 0x40 is set.
#include <cstdint>
#include <memory>
#include <vector>

#include "binaryio/binary_functor.h"
#include "system/generic_data.h"

namespace KxSystem {

template <class T>
class KxIterBase;

namespace KxTypeHashes {
inline constexpr uint64_t GaussianBase = 0x189151ce4a7617beull;
inline constexpr uint64_t Gaussian = 0xd24338871cc71353ull;
inline constexpr uint64_t GaussianContainerBase = 0xe4163cfea87a5de3ull;
}  // namespace KxTypeHashes

class KxGaussianBase : public KxBase {
 public:
  ~KxGaussianBase() override = default;
  uint64_t GetType() const override { return KxTypeHashes::GaussianBase; }
  bool IsType(uint64_t hash) const override { return hash == KxTypeHashes::GaussianBase || KxBase::IsType(hash); }
  KxGaussianBase* CreateCopy() const override = 0;

  virtual void SetA(float a) = 0;
  virtual float GetA() const = 0;
  virtual void SetB(float b) = 0;
  virtual float GetB() const = 0;
  // Null changes nothing.
  virtual void SetCenter(const float* xyz) = 0;
  virtual void SetX(float x) = 0;
  virtual void SetY(float y) = 0;
  virtual void SetZ(float z) = 0;
  virtual void GetCenter(float* xyz) const = 0;
  virtual float GetX() const = 0;
  virtual float GetY() const = 0;
  virtual float GetZ() const = 0;
  virtual void SetN(int32_t n) = 0;
  virtual int32_t GetN() const = 0;
};

class KxGaussian : public KxGaussianBase {
 public:
  // All six values 0, no generic data.
  KxGaussian() = default;
  KxGaussian(const KxGaussian&) = default;
  KxGaussian& operator=(const KxGaussian&) = default;
  ~KxGaussian() override;

  // Clear (that of KxBase) keeps the six values.
  uint64_t GetType() const override { return KxTypeHashes::Gaussian; }
  // Its own hash and KxBase's; not KxGaussianBase's.
  bool IsType(uint64_t hash) const override { return hash == KxTypeHashes::Gaussian || KxBase::IsType(hash); }
  KxGaussian* CreateCopy() const override { return new KxGaussian(*this); }

  void SetA(float a) override { a_ = a; }
  float GetA() const override { return a_; }
  void SetB(float b) override { b_ = b; }
  float GetB() const override { return b_; }
  void SetCenter(const float* xyz) override;
  void SetX(float x) override { x_ = x; }
  void SetY(float y) override { y_ = y; }
  void SetZ(float z) override { z_ = z; }
  void GetCenter(float* xyz) const override;
  float GetX() const override { return x_; }
  float GetY() const override { return y_; }
  float GetZ() const override { return z_; }
  void SetN(int32_t n) override { n_ = n; }
  int32_t GetN() const override { return n_; }

 private:
  float x_ = 0, y_ = 0, z_ = 0, a_ = 0, b_ = 0;
  int32_t n_ = 0;
};

// A container of Gaussians, as its records need it.
class KxGaussianContainerBase : public KxBase {
 public:
  ~KxGaussianContainerBase() override = default;
  uint64_t GetType() const override { return KxTypeHashes::GaussianContainerBase; }
  bool IsType(uint64_t hash) const override {
    return hash == KxTypeHashes::GaussianContainerBase || KxBase::IsType(hash);
  }
  virtual uint32_t NumGaussians() const = 0;
  // Appends a copy.
  virtual void AddGaussian(const KxGaussianBase& gaussian) = 0;
  // New iterator over the Gaussians in insertion order; the caller deletes it.
  virtual KxIterBase<KxGaussianBase>* GetGaussians() const = 0;
};

// The plain container: copies of the Gaussians in insertion order.
class KxGaussianContainer : public KxGaussianContainerBase {
 public:
  KxGaussianContainer() = default;
  KxGaussianContainer(const KxGaussianContainer& other);
  KxGaussianContainer& operator=(const KxGaussianContainer&) = delete;
  ~KxGaussianContainer() override;

  KxGaussianContainer* CreateCopy() const override { return new KxGaussianContainer(*this); }
  uint32_t NumGaussians() const override { return static_cast<uint32_t>(items_.size()); }
  void AddGaussian(const KxGaussianBase& gaussian) override;
  KxIterBase<KxGaussianBase>* GetGaussians() const override;

 private:
  std::vector<KxGaussianBase*> items_;  // owned
};

template <>
struct KxBClassHash<KxGaussianBase> : KxTypeHashIs<KxTypeHashes::GaussianBase> {};
template <>
struct KxBClassHash<KxGaussianContainerBase> : KxTypeHashIs<KxTypeHashes::GaussianContainerBase> {};

class KxGaussianWriteFxn : public KxWriteFxn<KxGaussianBase> {
 public:
  const char* GetTagName() const override { return "KxGaussian"; }
  KxGaussianWriteFxn* CreateCopy() const override { return new KxGaussianWriteFxn; }
  bool Write(kxostream& out, const KxGaussianBase& g, KxBinaryIOHandlerBase& handler) override;
};

// 2 for a bad descriptor, 4 for short data, or the code of the nested
// generic-data record; the six values are set only once all were read.
class KxGaussianReadFxn : public KxReadFxn<KxGaussianBase> {
 public:
  const char* GetTagName() const override { return "KxGaussian"; }
  KxGaussianReadFxn* CreateCopy() const override { return new KxGaussianReadFxn; }
  KxBReturn Read(kxistream& in, KxGaussianBase& g, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};

class KxGaussianContainerWriteFxn : public KxWriteFxn<KxGaussianContainerBase> {
 public:
  const char* GetTagName() const override { return "KxGaussianCont"; }
  KxGaussianContainerWriteFxn* CreateCopy() const override { return new KxGaussianContainerWriteFxn; }
  bool Write(kxostream& out, const KxGaussianContainerBase& c, KxBinaryIOHandlerBase& handler) override;
};

// 2 for a missing or bad descriptor or a short count, 4 for a short payload;
// a failing Gaussian ends the read with its code, keeping those added before.
class KxGaussianContainerReadFxn : public KxReadFxn<KxGaussianContainerBase> {
 public:
  const char* GetTagName() const override { return "KxGaussianCont"; }
  KxGaussianContainerReadFxn* CreateCopy() const override { return new KxGaussianContainerReadFxn; }
  KxBReturn Read(kxistream& in, KxGaussianContainerBase& c, uint64_t length,
                 KxBinaryIOHandlerBase& handler) override;
};

}  // namespace KxSystem
