// Declarations of the C-linkage entry points that R calls through .C.
#ifndef MORVAK_ENTRY_POINTS_H
#define MORVAK_ENTRY_POINTS_H

extern "C" {

// model fit
void morvak(double* sampledata, const int* samplerow, const int* samplecol,
            const double* Ydata, const int* Yrow, const int* Ycol,
            const double* Xdata, const int* Xrow, const int* Xcol,
            const int* burnin, const int* mcmc, const int* thin,
            const int* uselecuyer, const int* seedarray,
            const int* lecuyerstream, const double* betastartdata,
            const int* betastartrow, const int* betastartcol,
            const double* Rstartdata, const int* Rstartrow,
            const int* Rstartcol, const double* b0data, const int* b0row,
            const int* b0col, const double* B0data, const int* B0row,
            const int* B0col, const double* r0data, const int* r0row,
            const int* r0col, const double* R0data, const int* R0row,
            const int* R0col, const int* nsubj, const int* nresp,
            const int* ncovar, const int* tlink, const double* tune);

// random variates
void rtnormFromR(double* out, const int* n, const double* mean,
                 const int* mean_length, const double* var,
                 const int* var_length, const double* below,
                 const int* below_length, const double* above,
                 const int* above_length, const int* uselecuyer,
                 const int* seedarray, const int* lecuyerstream);
// Unlike rtnormFromR, n comes first and out follows the inputs, and the parameter lengths share
// one array instead of having a pointer each. R's .C matches arguments by position, so the R call
// must list them in exactly this order.
void rtnormcomboFromR(const int* n, const double* mean, const double* var,
                      const double* below, const double* above,
                      const int* lengths, double* out, const int* uselecuyer,
                      const int* seedarray, const int* lecuyerstream);
// iter is an int pointer, so the R side must pass it with integer storage: .C does not convert,
// and a double would be read as raw bits.
void rtbnormsliceFromR(const int* n, const double* mean, const double* var,
                       const double* below, const int* iter,
                       const int* lengths, double* out, const int* uselecuyer,
                       const int* seedarray, const int* lecuyerstream);
// The parameter types equal those of rtbnormsliceFromR, with an upper bound in the place of the
// lower one, so the compiler cannot tell a mix-up of the two bounds.
void rtanormsliceFromR(const int* n, const double* mean, const double* var,
                       const double* above, const int* iter,
                       const int* lengths, double* out, const int* uselecuyer,
                       const int* seedarray, const int* lecuyerstream);
// The list is the same as for the slice entry, iter included, so an R wrapper can switch between
// the two by changing only the name.
void rtbnormcomboFromR(const int* n, const double* mean, const double* var,
                       const double* below, const int* iter,
                       const int* lengths, double* out, const int* uselecuyer,
                       const int* seedarray, const int* lecuyerstream);
void rtanormcomboFromR(const int* n, const double* mean, const double* var,
                       const double* above, const int* iter,
                       const int* lengths, double* out, const int* uselecuyer,
                       const int* seedarray, const int* lecuyerstream);
void rigammaFromR(const int* n, const double* alpha, const double* beta,
                  const int* lengths, double* out, const int* uselecuyer,
                  const int* seedarray, const int* lecuyerstream);
// With a single parameter, a plain nu_length right after nu replaces the lengths array.
void richisqFromR(const int* n, const double* nu, const int* nu_length,
                  double* out, const int* uselecuyer, const int* seedarray,
                  const int* lecuyerstream);
// out is double here too, so the R caller allocates a numeric vector, not an integer or logical
// one.
void rbernFromR(const int* n, const double* p, const int* p_length,
                double* out, const int* uselecuyer, const int* seedarray,
                const int* lecuyerstream);
// All five parameters are double pointers, so whole-number values must also be stored as numeric
// in R before the call.
void rnchypgeomFromR(const int* n, const double* m1, const double* n1,
                     const double* n2, const double* psi, const double* delta,
                     const int* lengths, double* out, const int* uselecuyer,
                     const int* seedarray, const int* lecuyerstream);
// The one d describes both mu and sigma, and no separate size of sigma is passed, so the R side
// must make sure the two agree.
void rmvnormFromR(const int* n, const double* mu, const int* d,
                  const int* mu_rows, const double* sigma, double* out,
                  const int* uselecuyer, const int* seedarray,
                  const int* lecuyerstream);
// There is no location argument: a centre other than zero has to be added to the draws by the
// caller.
void rmvtFromR(const int* n, const double* sigma, const int* d,
               const double* nu, const int* nu_length, double* out,
               const int* uselecuyer, const int* seedarray,
               const int* lecuyerstream);
void rdirichFromR(const int* n, const double* alpha, const int* d,
                  const int* alpha_rows, double* out, const int* uselecuyer,
                  const int* seedarray, const int* lecuyerstream);
// There is no count of draws, and v is an int pointer, so fractional degrees of freedom cannot be
// passed.
void rwishFromR(const int* v, const double* S, const int* d, double* out,
                const int* uselecuyer, const int* seedarray,
                const int* lecuyerstream);
// With no arguments and no result, it can only act on state kept outside the call. Empty
// parentheses mean "no parameters" because the bare extern "C" block makes this a C++ header.
void rwishrestartFromR();

}  // extern "C"

#endif  // MORVAK_ENTRY_POINTS_H
