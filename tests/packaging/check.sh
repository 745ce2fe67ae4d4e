# Sourced by the packaging tests: counts failed checks and ends with the
# summary line that the test logs show.
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
finish() {
    if ((failures)); then
        echo "0 passed, 1 failed ($failures checks failed)"
        exit 1
    fi
    echo "1 passed, 0 failed"
}
