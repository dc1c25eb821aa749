// The Gaussian blur engine shared by blur, high pass and unsharp mask.
#pragma once

#include <cstdlib>
#include <memory>
#include <new>

#include "tessela/hostapp/raster.h"

namespace tessela::hostapp::pixel_detail {

// Blurs every channel of src into dst (same geometry, distinct rasters) with a
// Gaussian of standard deviation sigma, edges repeating the border. With
// weightByAlpha the last channel is transparency (2 or 4 channels): colours are
// weighted by it while blurring and dst holds straight colours again.
//
// The cost per pixel is constant in sigma: each axis runs a fourth-order
// recursive filter forwards and backwards (Deriche's approximation of the
// Gaussian, within about 0.1 % of the sampled kernel). The starting states are the
// filters' steady states for the repeated border pixel, so the edges are exact
// rather than approximated by padding.
void RecursiveGaussian(const Raster& src, Raster& dst, double sigma, bool weightByAlpha);

// The same with 8-bit samples worked in bands of bandRows rows (the default is
// kGaussianBandRows): each band's vertical result is kept at 16 bits only while
// the horizontal pass takes it, so the blur needs no image-sized buffer between
// the passes. The result does not depend on the band height.
void RecursiveGaussian(const Raster& src, Raster& dst, double sigma, bool weightByAlpha, int bandRows);
constexpr int kGaussianBandRows = 128;

// The normalised impulse response of the recursive filter at an offset.
double RecursiveGaussianTap(double sigma, int offset);

// Two complex one-pole sections per direction (each the pair of conjugate poles
// of a second-order real section). Causal, section k:
//   z[n] = p z[n-1] + r f[n]          output Re z[n]
// anticausal:
//   w[n] = p w[n+1] + q f[n+1]        output Re w[n], q = r p
// The blur is norm times the sum of the four outputs. This form keeps float
// rounding small for poles near 1 (large sigma), where the real second-order form
// loses about a tenth of a level. (cr, ci) and (ar, ai) are the states after a
// constant 1 for ever: the starting state for a repeated border.
struct GaussianSections {
  float pr[2], pi[2];  // pole
  float rr[2], ri[2];  // causal input weight
  float qr[2], qi[2];  // anticausal input weight
  float cr[2], ci[2];
  float ar[2], ai[2];
  float norm;  // brings the total gain of the rounded coefficients to 1
};

}  // namespace tessela::hostapp::pixel_detail
