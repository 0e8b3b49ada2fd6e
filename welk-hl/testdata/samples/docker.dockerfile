# syntax=docker/dockerfile:1
# A comment line; mid-line # is not a comment.
ARG BASE=debian:12-slim
FROM ${BASE} AS build
LABEL org.opencontainers.image.title="demo" version='1.0'
ENV PATH="/opt/tool/bin:$PATH" \
    LANG=C.UTF-8
WORKDIR /src
COPY --from=deps --chown=1000:1000 package.json ./
RUN apt-get update \
 && apt-get install -y --no-install-recommends curl ca-certificates \
 && rm -rf /var/lib/apt/lists/*   # a shell comment
RUN ["/bin/sh", "-c", "echo \"exec form\""]
  run echo lower-case $HOME && if [ -n "$X" ]; then exit 1; fi
EXPOSE 8080/tcp 9090
USER 1000
HEALTHCHECK --interval=30s CMD curl -f http://localhost/ || exit 1
ONBUILD RUN make install
STOPSIGNAL SIGTERM
VOLUME ["/data"]
ENTRYPOINT ["demo", "--serve"]
CMD demo --port 8080
