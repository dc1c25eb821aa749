#include "recursive_gaussian.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <stdexcept>

#include "pixel_internal.h"
#include "isa.h"

namespace tessela::hostapp::pixel_detail {

TS_ISA_DECLARE(void, GaussianPasses,
               (const Raster& src, Raster& dst, const GaussianSections& c, bool weighted, int bandRows))

namespace {

// Deriche's fit of exp(-t^2 / 2) for t >= 0:
//   (a0 cos(w0 t) + a1 sin(w0 t)) e^(-b0 t) + (c0 cos(w1 t) + c1 sin(w1 t)) e^(-b1 t)
// Each term is Re(r p^n) with r = a - i b and the pole p = e^((-beta + i omega) / sigma).
constexpr double kA[2] = {1.68, -0.6803};
constexpr double kB[2] = {3.735, -0.2598};
constexpr double kBeta[2] = {1.783, 1.723};
constexpr double kOmega[2] = {0.6318, 1.997};

std::complex<double> Pole(double sigma, int k) {
  return std::exp(std::complex<double>(-kBeta[k], kOmega[k]) / sigma);
}

// Sum of the unnormalised taps over all offsets.
double TotalWeight(double sigma) {
  double total = 0;
  for (int k = 0; k < 2; ++k) {
    std::complex<double> r(kA[k], -kB[k]);
    std::complex<double> p = Pole(sigma, k);
    // sum_{n>=0} Re(r p^n) + sum_{n>=1} Re(r p^n) = Re(r (1 + p) / (1 - p))
    total += (r * (1.0 + p) / (1.0 - p)).real();
  }
  return total;
}

GaussianSections MakeSections(double sigma) {
  using C = std::complex<double>;
  GaussianSections s{};
  const double total = TotalWeight(sigma);
  double gain = 0;
  for (int k = 0; k < 2; ++k) {
    C p = Pole(sigma, k);
    C r = C(kA[k], -kB[k]) / total;
    C q = r * p;
    s.pr[k] = static_cast<float>(p.real());
    s.pi[k] = static_cast<float>(p.imag());
    s.rr[k] = static_cast<float>(r.real());
    s.ri[k] = static_cast<float>(r.imag());
    s.qr[k] = static_cast<float>(q.real());
    s.qi[k] = static_cast<float>(q.imag());
    // Steady states from the rounded coefficients, which are what the filter runs on.
    C pf(s.pr[k], s.pi[k]);
    C cs = C(s.rr[k], s.ri[k]) / (1.0 - pf);
    C as = C(s.qr[k], s.qi[k]) / (1.0 - pf);
    s.cr[k] = static_cast<float>(cs.real());
    s.ci[k] = static_cast<float>(cs.imag());
    s.ar[k] = static_cast<float>(as.real());
    s.ai[k] = static_cast<float>(as.imag());
    gain += cs.real() + as.real();
  }
  s.norm = static_cast<float>(1.0 / gain);
  return s;
}

}  // namespace

double RecursiveGaussianTap(double sigma, int offset) {
  int n = std::abs(offset);
  double sum = 0;
  for (int k = 0; k < 2; ++k) {
    std::complex<double> r(kA[k], -kB[k]);
    sum += (r * std::pow(Pole(sigma, k), n)).real();
  }
  return sum / TotalWeight(sigma);
}

void RecursiveGaussian(const Raster& src, Raster& dst, double sigma, bool weightByAlpha) {
  RecursiveGaussian(src, dst, sigma, weightByAlpha, kGaussianBandRows);
}

void RecursiveGaussian(const Raster& src, Raster& dst, double sigma, bool weightByAlpha, int bandRows) {
  if (bandRows < 1) throw std::invalid_argument("Gaussian blur: a band needs at least one row");
  if (!(sigma > 0) || !std::isfinite(sigma))
    throw std::invalid_argument("Gaussian blur: the radius must be positive");
  if (weightByAlpha && src.channels() != 2 && src.channels() != 4)
    throw std::invalid_argument("Gaussian blur: transparency needs 2 or 4 channels");
  if (&src == &dst) throw std::invalid_argument("Gaussian blur: source and result must differ");
  MatchGeometry(src, dst, "Gaussian blur");
  if (src.channels() > 8) throw std::invalid_argument("Gaussian blur: too many channels");
  const GaussianSections c = MakeSections(sigma);
  TS_ISA_CALL(GaussianPasses, src, dst, c, weightByAlpha, bandRows);
}

}  // namespace tessela::hostapp::pixel_detail
