#include "app/app.h"

int main() {
  return RunQ47();
}
