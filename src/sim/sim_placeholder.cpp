// Placeholder until the simulated drive lands.
namespace kelvara_sim_placeholder {}
