# Reads apt-get -s's plan and prints one line for each step that the
# package install of tests/install-packages.sh refuses: a change of the
# machine's own C library (the native libc6), a foreign libc6 (multiarch
# would tie it to the native one's version), and the removal of any
# package. Nothing printed: the plan may go ahead.
#
#   awk -v native=amd64 -f apt_plan_refusals.awk PLAN
$1 == "Inst" || $1 == "Remv" || $1 == "Purg" {
  name = $2; arch = native
  if (split(name, part, ":") == 2) { name = part[1]; arch = part[2] }
  if (name == "libc6" && arch == native) {
    print "the plan would " ($1 == "Inst" ? "upgrade or downgrade" : "remove") \
          " the C library of this machine: " $0
  } else if (name == "libc6") {
    print "the plan would install a foreign C library, which multiarch ties to the native one: " $0
  } else if ($1 != "Inst") {
    print "the plan would remove " $2
  }
}
