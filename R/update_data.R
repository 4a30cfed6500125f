# The data a formula fit keeps so that update() can refit it where the data
# it was given are out of reach (a fit made inside a function): the variables
# of the formula and of the offset argument, as found in 'data' or where the
# formula was made, of the subjects that 'subset' selects and before the
# na.action, which a refit applies again. NULL when they cannot be gathered
# into one frame (a variable that is not one value per subject).
kept_data <- function(formula, data, offset_expr, subset, where) {
  vars <- unique(c(all.vars(formula), all.vars(offset_expr)))
  if (!length(vars)) return(NULL)
  args <- list(stats::reformulate(sprintf("`%s`", vars), env = where), data = data,
               subset = subset, na.action = stats::na.pass)
  if (is.null(subset)) args$subset <- NULL
  frame <- tryCatch(do.call(stats::model.frame, args), error = function(e) NULL)
  if (is.null(frame)) return(NULL)
  attr(frame, "terms") <- NULL
  frame
}

# The call update() evaluates, and where: where the data of the original call
# cannot be found from the caller's frame and the fit kept its variables, the
# kept data take their place, bound to the name the call gives them. Subjects
# are then already those of 'subset', which is dropped from the call.
update_target <- function(object, call, env, data_given) {
  if (is.null(object$formula)) return(list(call = call, env = env))
  # a formula given by name (which may be out of reach too) is the fit's own
  written <- inherits(call$formula, "formula") ||
    (is.call(call$formula) && identical(call$formula[[1L]], as.name("~")))
  if (!written) call$formula <- object$formula
  plain <- list(call = call, env = env)
  kept <- object$data
  if (data_given || is.null(kept)) return(plain)
  needed <- unique(c(all.vars(call$formula), all.vars(call$offset)))
  # a variable of that name, not a function that happens to share it (df)
  found <- function(name) {
    value <- get0(name, envir = env)
    !is.null(value) && !is.function(value)
  }
  reachable <- if (is.null(call$data)) {
    all(vapply(needed, found, NA))
  } else if (is.name(call$data)) {
    found(as.character(call$data))
  } else {
    !inherits(tryCatch(eval(call$data, env), error = function(e) e), "error")
  }
  if (reachable) return(plain)
  absent <- setdiff(needed, names(kept))
  if (length(absent))
    stop_arg(sprintf(paste0("the data of the fit%s are not found from here, and the fit keeps only the ",
                            "variables %s, not %s; give the data again, as in update(fit, ..., data = d)"),
                     if (is.null(call$data)) "" else sprintf(" ('%s')", deparse1(call$data)),
                     paste(names(kept), collapse = ", "), paste(absent, collapse = ", ")))
  name <- if (is.name(call$data)) as.character(call$data) else "data_of_fit"
  call$data <- as.name(name)
  call$subset <- NULL
  frame <- new.env(parent = env)
  assign(name, kept, envir = frame)
  list(call = call, env = frame)
}
