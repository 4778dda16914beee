# Sourced by the ovhost scripts given "<runner...> -- <arguments...>": take_runner puts the
# words before "--" in the array runner and those after it in the array rest.
take_runner() {
  runner=()
  while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
    runner+=("$1")
    shift
  done
  [ "$#" -eq 0 ] || shift
  rest=("$@")
}
