# Private Makevars of the fuzzer's sanitizer build (tools/fuzz.sh passes it as
# R_MAKEVARS_USER): AddressSanitizer and UndefinedBehaviorSanitizer, with the
# casts of out-of-range doubles to integers, which -fsanitize=undefined leaves
# out in GCC.
SANITIZE = -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
CXX17FLAGS = -g -O1 $(SANITIZE)
LDFLAGS = $(SANITIZE)
