#include "bases/cancelamento.hpp"

namespace cancelamento {

namespace {

thread_local const std::atomic<bool>* tSinal = nullptr;

}  // namespace

const std::atomic<bool>* daThread() { return tSinal; }

void defineDaThread(const std::atomic<bool>* sinal) { tSinal = sinal; }

}  // namespace cancelamento
