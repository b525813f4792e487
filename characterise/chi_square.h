// The chi-square distribution for any (not only whole) degrees of freedom:
// its distribution function from the regularised incomplete gamma
// function, and its quantiles, exact to about 1e-10 relative. Used for the
// confidence intervals of variances.
#pragma once

// P(X <= x) for X chi-square with `freedom` degrees (> 0); 0 for x <= 0.
double ChiSquareProbability(double freedom, double x);

// The x with ChiSquareProbability(freedom, x) = p, for 0 < p < 1 and
// freedom > 0; NaN outside those.
double ChiSquareQuantile(double freedom, double p);
