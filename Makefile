# Thin wrapper over CMake + Ninja.
#   make run    build in release mode, start gestor on the default application
#   make release  only build the release binary (build/release/gestor)
#   make test   build, then run every test through CTest
#   make bench  build and run the benchmarks
#   make install PREFIX=/usr/local   install the program, its applications and man page
#   make test-asan  the whole test suite under AddressSanitizer, UBSan and leak checks
#   make fuzz FUZZ_SECONDS=N  build the fuzz targets with clang, run each for N seconds
#   make golden rewrite the expected screens of tests/e2e/golden after an
#               intended change of the picture (review the diff, then commit)
#   make crash-test TRIALS=N   kill -9 the binary N times while it inserts, check every restart
#   make try-sql  the default application in SQL mode on a throwaway local PostgreSQL cluster
#   make web    build in release mode, start gestor-web on the default application and
#               print the address to open in a browser
#   make web-deps  puppeteer-core for the browser tests, into tests/web/browser/node_modules

PACKAGES       := cmake ninja-build g++ ccache lld python3 pkg-config libgtest-dev libncurses-dev libxml2-dev tmux libpq-dev postgresql pgbouncer openssl \
                  libboost-dev libsodium-dev
# The browser tests: the system's Chromium driven from Node (Debian's nodejs;
# npm comes with it or as Debian's npm, whichever the machine has).
WEB_PACKAGES   := chromium nodejs
BENCH_PACKAGES := libsqlite3-dev liblua5.4-dev
FUZZ_PACKAGES  := clang
FUZZ_SECONDS   ?= 60
CMAKE_FLAGS    ?=
BENCH_ARGS     ?=
TRIALS         ?= 100
JOBS           ?= 2
PREFIX         ?= /usr/local

.PHONY: release run web web-deps try-sql test bench install crash-test golden test-asan fuzz deps bench-deps clean FORCE

# Installs what is missing when run as root; otherwise names the one line to run.
define ensure_packages
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "missing packages; run:  sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi
endef

deps:
	$(call ensure_packages,$(PACKAGES))

bench-deps: deps
	$(call ensure_packages,$(BENCH_PACKAGES))

# A build folder keeps the CMAKE_FLAGS it was configured with; other flags
# configure it again (the file changes only when the flags do).
build/%/cmake_flags: FORCE
	@mkdir -p $(@D)
	@echo '$(CMAKE_FLAGS)' | cmp -s - $@ || echo '$(CMAKE_FLAGS)' > $@

build/release/build.ninja: build/release/cmake_flags | deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	@touch $@

build/test/build.ninja: build/test/cmake_flags | deps
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
	@touch $@

release: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target gestor gestor-web

run: release
	./build/release/gestor $(ARGS)

web: release
	./build/release/gestor-web $(ARGS)

# puppeteer-core only (it downloads no browser), at the versions of the lock file.
web-deps: deps
	$(call ensure_packages,$(WEB_PACKAGES))
	@command -v npm >/dev/null || { echo "npm is missing; run:  sudo apt-get install -y npm"; exit 1; }
	@test -d tests/web/browser/node_modules/puppeteer-core || \
	  npm ci --prefix tests/web/browser --no-audit --no-fund

# The cluster (tests/pg_cluster.sh) lives in a folder under /tmp, reached by
# its socket only, and goes when gestor ends.
try-sql: release
	@state=$$(mktemp -u /tmp/gestor-try-XXXXXX); \
	sh tests/pg_cluster.sh start $$state || exit 1; \
	if [ -f $$state.skip ]; then cat $$state.skip; rm -f $$state.skip; exit 1; fi; \
	./build/release/gestor "/HOST:'$$(cat $$state)'" /DATABASE:postgres /USER:gestor $(ARGS); rc=$$?; \
	sh tests/pg_cluster.sh stop $$state; exit $$rc

install: release
	cmake --install build/release --prefix $(PREFIX)

test: deps web-deps build/test/build.ninja
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)

crash-test: deps web-deps build/test/build.ninja
	cmake --build build/test -j $(JOBS) --target e2e_tests
	GESTOR_CRASH_TRIALS=$(TRIALS) ./build/test/e2e_tests --gtest_filter='CrashE2E.*'

golden: deps build/test/build.ninja
	cmake --build build/test -j $(JOBS) --target e2e_tests
	cd build/test && GESTOR_GOLDEN_UPDATE=1 ./e2e_tests --gtest_filter='GoldenScreens.*'

# Leaks fail the run; undefined behaviour stops at once (built with no recovery).
test-asan: deps
	cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGESTOR_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build build/asan -j $(JOBS)
	cd build/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

fuzz: deps
	$(call ensure_packages,$(FUZZ_PACKAGES))
	cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DGESTOR_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build build/fuzz -j $(JOBS) --target fuzz_targets
	tests/fuzz/run_fuzz.sh build/fuzz $(FUZZ_SECONDS)

bench: bench-deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DGESTOR_BENCH=ON $(CMAKE_FLAGS)
	cmake --build build/bench -j $(JOBS) --target gestor_bench gestor gestor-web
	./build/bench/gestor_bench $(BENCH_ARGS)

clean:
	rm -rf build
