# Build the demo program.
CC ?= gcc
CFLAGS += -O2 -Wall  # optimise
SRC := $(wildcard src/*.c)
OBJ = $(patsubst %.c,%.o,$(SRC))
LIBS != pkg-config --libs zlib
export PATH
override DEBUG ::= 1
NESTED = $(FLAGS_$(MODE)) ${SRC:.c=.o} $X
HASH = \# not a comment

.PHONY: all clean

all: demo

demo: $(OBJ) | build
	@echo "linking $@ from $^"
	$(CC) $(CFLAGS) -o $@ $^ $(LIBS) \
	    -lm

%.o: %.c include/demo.h
	-$(CC) -c $< -o $@ # shell comment
	for f in $(SRC); do echo "$$f" '$$HOME'; done
	@[ -d build ] || mkdir -p build && echo $$(date) $(shell git rev-parse HEAD)

ifeq ($(DEBUG),1)
CFLAGS += -g
else ifdef RELEASE
CFLAGS += -DNDEBUG
endif

define HELP
Usage: make [target]
endef

-include $(OBJ:.o=.d)
$(info building for $(shell uname -s))

# Function calls in recipes and $(shell) outside them are shell between make's references.
FILES := $(shell ls '*.c' "a)b" | sort)
check: $(FILES)
	$(if $(FILES),echo 'y',echo 'n')
	$(foreach f,$(FILES),test -f $(f) && echo "$(f) ok";)
