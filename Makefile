# Development commands of morvak. `make test` runs every test, `make demo`
# fits the bundled example. Both first install whatever the machine lacks.

BUILD   ?= build
RLIB    ?= $(abspath $(BUILD))/rlib
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
RSCRIPT := R_LIBS=$(RLIB) Rscript

.PHONY: test demo bench site site-check deps-test deps-demo deps-bench deps-check deps-site \
        cpp-test cpp-test-sanitize \
        cpp-test-clang cpp-test-fma r-install r-test r-test-serial r-linking-test r-check clean

test: deps-test cpp-test cpp-test-sanitize cpp-test-clang cpp-test-fma r-install r-test r-test-serial r-linking-test

deps-test:
	tools/install-deps.sh test

deps-demo:
	tools/install-deps.sh demo

deps-check:
	tools/install-deps.sh check

deps-bench:
	tools/install-deps.sh bench

deps-site:
	tools/install-deps.sh site

cpp-test:
	cmake -S . -B $(BUILD)/cpp -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD)/cpp -j $(JOBS)
	cd $(BUILD)/cpp && ctest --output-on-failure -j $(JOBS)

cpp-test-sanitize:
	cmake -S . -B $(BUILD)/cpp-sanitize -DCMAKE_BUILD_TYPE=Debug -DMORVAK_SANITIZE=ON >/dev/null
	cmake --build $(BUILD)/cpp-sanitize -j $(JOBS)
	cd $(BUILD)/cpp-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# The suite built by Clang: reports and results must not depend on the
# compiler. Built without OpenMP, so the sampler's one-thread build is
# tested too.
cpp-test-clang:
	cmake -S . -B $(BUILD)/cpp-clang -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_CXX_COMPILER=clang++ -DMORVAK_OPENMP=OFF >/dev/null
	cmake --build $(BUILD)/cpp-clang -j $(JOBS)
	cd $(BUILD)/cpp-clang && ctest --output-on-failure -j $(JOBS)

# The suite built for a target with fused multiply-add instructions
# (x86-64 Haswell): every draw and value must stay bit-identical. Runs where
# the processor has them; arm64 has them in every build already.
FMA_FLAGS := -march=haswell
cpp-test-fma:
	@if [ "$$(uname -m)" = x86_64 ] && grep -qw fma /proc/cpuinfo 2>/dev/null && \
	    grep -qw avx2 /proc/cpuinfo; then \
	  cmake -S . -B $(BUILD)/cpp-fma -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_CXX_FLAGS="$(FMA_FLAGS)" >/dev/null && \
	  cmake --build $(BUILD)/cpp-fma -j $(JOBS) && \
	  cd $(BUILD)/cpp-fma && ctest --output-on-failure -j $(JOBS); \
	else echo "cpp-test-fma: skipped, not an x86-64 processor with FMA and AVX2"; fi

# Builds the source tarball (which also proves .Rbuildignore) and installs it
# into a private library, compiling outside the working tree.
r-install:
	rm -rf $(BUILD)/rpkg && mkdir -p $(BUILD)/rpkg $(RLIB)
	cd $(BUILD)/rpkg && R CMD build --no-build-vignettes --no-manual $(CURDIR) >/dev/null
	MAKEFLAGS=-j$(JOBS) R CMD INSTALL --no-multiarch -l $(RLIB) $(BUILD)/rpkg/morvak_*.tar.gz

# NOT_CRAN: the tests that spawn and signal child processes run here too.
r-test:
	NOT_CRAN=true $(RSCRIPT) tools/run-r-tests.R

# The suite again on a build without OpenMP (MORVAK_OPENMP=no): the sampler
# on one thread, with the same draws, wherever threads are asked for.
r-test-serial: r-install
	rm -rf $(BUILD)/rlib-serial && mkdir -p $(BUILD)/rlib-serial
	MORVAK_OPENMP=no MAKEFLAGS=-j$(JOBS) R CMD INSTALL --no-multiarch -l $(BUILD)/rlib-serial $(BUILD)/rpkg/morvak_*.tar.gz
	NOT_CRAN=true R_LIBS=$(abspath $(BUILD))/rlib-serial:$(RLIB) Rscript tools/run-r-tests.R

# A package that links to morvak (LinkingTo) and compiles its library, built
# from a copy outside the working tree: its draws must be morvak's.
r-linking-test: r-install
	rm -rf $(BUILD)/linking && mkdir -p $(BUILD)/linking
	cp -R tests/linking/morvaklink $(BUILD)/linking/
	MAKEFLAGS=-j$(JOBS) R_LIBS=$(RLIB) R CMD INSTALL --no-multiarch -l $(RLIB) $(BUILD)/linking/morvaklink
	$(RSCRIPT) tests/linking/check.R

# R CMD check --as-cran of a tarball built with its vignettes, the PDF manual
# included; the checks that need the network (CRAN's incoming lists, the
# clock) are off.
r-check: deps-check r-install
	rm -rf $(BUILD)/rcheck && mkdir -p $(BUILD)/rcheck
	cd $(BUILD)/rcheck && MAKEFLAGS=-j$(JOBS) R_LIBS=$(RLIB) R CMD build $(CURDIR) >/dev/null
	cd $(BUILD)/rcheck && _R_CHECK_FORCE_SUGGESTS_=false _R_CHECK_CRAN_INCOMING_REMOTE_=false \
	  _R_CHECK_SYSTEM_CLOCK_=0 R_LIBS=$(RLIB) R CMD check --as-cran morvak_*.tar.gz

# The pkgdown site of the installed package: README, articles, help pages and
# NEWS in $(BUILD)/site. site-check opens its pages in headless Chromium,
# keeps screenshots in $(BUILD)/site-check and fails on a broken link, a
# missing image or a page that does not render.
site: deps-site r-install
	$(RSCRIPT) tools/build-site.R $(BUILD)/site

site-check: site
	$(RSCRIPT) tools/site-check.R $(BUILD)/site $(BUILD)/site-check

demo: deps-demo r-install
	$(RSCRIPT) tools/demo.R $(BUILD)

bench: deps-bench r-install
	cmake -S . -B $(BUILD)/bench -DCMAKE_BUILD_TYPE=Release -DMORVAK_BENCH=ON >/dev/null
	cmake --build $(BUILD)/bench -j $(JOBS)
	for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done
	$(RSCRIPT) bench/fit_vs_bayesm.R
	$(RSCRIPT) bench/variates_vs_peers.R

clean:
	rm -rf $(BUILD)
