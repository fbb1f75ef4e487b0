# Sourced by scripts/run and the tests that run the installer against the stand-in services.
#
# Wine counts the machine online only with a network interface besides loopback; a private
# network namespace (how the tests and their stand-in hosts run) has none, so it gets a linked
# pair of its own and a default gateway that leads nowhere.
# ensure_online: 0 when there is such an interface or one was added; otherwise not 0, and what
# that means (a failed test, a warning) is the caller's to say.
ensure_online() {
  grep -qv ': lo:' <<<"$(ip -o link show)" && return 0
  ip link add qvnet0 type veth peer name qvnet1 && ip addr add 10.253.0.1/30 dev qvnet0 &&
    ip link set qvnet0 up && ip link set qvnet1 up && ip route add default via 10.253.0.2 dev qvnet0
}
