# Shared by the tests of the release files (sourced, not run), once they
# know that their file is there: a scratch folder that goes at the end, and
# checks that count their failures in `failures`.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# expect WHAT GOT WANTED
expect() {
  if [ "$2" != "$3" ]; then
    echo "$1: got \"$2\", wanted \"$3\""
    failures=$((failures + 1))
  fi
}

# no_build_folder PROGRAM: the program does not hold the path of the
# checkout it was built in (the tests' SOURCE_FOLDER, in `source`).
no_build_folder() {
  if grep -q -a -F "$source" "$1"; then
    echo "${1##*/} holds the path of the folder it was built in, $source"
    failures=$((failures + 1))
  fi
}
