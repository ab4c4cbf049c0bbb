-- POST /buscador with a JSON body and the session token from the environment, as the client
-- sends it.
wrk.method = "POST"
wrk.body = '{"doc":"amor"}'
wrk.headers["Content-Type"] = "application/json; charset=utf-8"
wrk.headers["Authorization"] = os.getenv("BENCH_TOKEN") or ""
